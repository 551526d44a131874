// `#[backtrace]` on two fields of one struct.
use quarvel::Error;
use std::backtrace::Backtrace;

#[derive(Error, Debug)]
#[error("failed")]
pub struct ReadError {
    #[backtrace]
    pub first: Backtrace,
    #[backtrace]
    pub second: Backtrace,
}
