// `#[error = ...]` instead of a list: the error points at the `=`.
use quarvel::Error;

#[derive(Error, Debug)]
#[error = "message"]
pub struct NameValue;
