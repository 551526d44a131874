// A transparent struct with two fields.
use quarvel::Error;

#[derive(Error, Debug)]
#[error(transparent)]
pub struct ReadError {
    pub io: std::io::Error,
    pub path: String,
}
