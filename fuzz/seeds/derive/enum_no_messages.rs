pub enum E<'a, T> {
    A(#[source] T),
    B { source: Option<T> },
    C(&'a str),
}
