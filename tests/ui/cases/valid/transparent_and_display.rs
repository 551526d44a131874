// A struct with both `#[error(transparent)]` and a message.
use quarvel::Error;

#[derive(Error, Debug)]
#[error(transparent)]
#[error("failed: {0}")]
pub struct ReadError(pub std::io::Error);
