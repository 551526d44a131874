// `#[error()]` holds nothing: the error points at the closing parenthesis.
use quarvel::Error;

#[derive(Error, Debug)]
#[error()]
pub struct Empty;
