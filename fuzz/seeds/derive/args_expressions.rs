#[error("{a} {b} {}", |x| { let y = x; y }, if c { 1 } else { 2 }, b = match .0 { _ => 1 }.len(), a = &raw const x)]
struct E(u8);
