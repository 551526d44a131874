// `#[error(transparent)]` written on a field.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct ReadError {
    #[error(transparent)]
    pub io: std::io::Error,
}
