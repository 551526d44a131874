#[error("{x}", x = for<'a> |v: &'a usize| *v, y = 'l: loop { break 'l 1 }, z = .0 as usize + 1, w = ..=5, v = a.., u = return, t = async move { 1 }, s = S { a: 1 }.a, r = unsafe { 1 }, q = [1, 2][0], p = (1,).0, o = -!~1)]
struct E(usize);
