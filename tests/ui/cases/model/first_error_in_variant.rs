// Attributes are read item first, then variant by variant, each variant's own
// attributes before its fields: the third field of the second variant is
// reported, the fourth field and the last variant are never looked at.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum Order {
    #[error("first")]
    First(u8),
    #[error("second")]
    Second(u8, u8, #[source = 1] std::io::Error, #[backtrace(x)] u8),
    #[error]
    Third,
}
