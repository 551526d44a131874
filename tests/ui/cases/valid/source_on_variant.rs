// `#[source]` written on a variant instead of a field.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum ReadError {
    #[error("failed")]
    #[source]
    Io(std::io::Error),
}
