// `#[from]` written on the struct instead of a field.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed")]
#[from]
pub struct ReadError(pub std::io::Error);
