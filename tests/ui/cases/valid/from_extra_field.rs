// A `#[from]` struct with a field that is neither source nor backtrace.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("failed to read {1}")]
pub struct ReadError(#[from] pub std::io::Error, pub String);
