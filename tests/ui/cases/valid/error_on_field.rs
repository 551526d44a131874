// A message attribute written on a field.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
pub struct ReadError {
    #[error("cause")]
    pub io: std::io::Error,
}
