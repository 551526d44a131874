// `#[backtrace]` written on the enum instead of a field.
use quarvel::Error;

#[derive(Error, Debug)]
#[backtrace]
pub enum ReadError {
    #[error("failed")]
    Io(std::io::Error),
}
