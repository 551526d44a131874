#[error("text { {a")]
struct E { a: u8 }
