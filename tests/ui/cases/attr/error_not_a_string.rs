// The first token inside `#[error(...)]` must be a string literal or
// `transparent`; a group is reported at its opening delimiter.
use quarvel::Error;

#[derive(Error, Debug)]
#[error(message)]
pub struct Identifier;

#[derive(Error, Debug)]
#[error(b"bytes")]
pub struct ByteString;

#[derive(Error, Debug)]
#[error(("nested"))]
pub struct Nested;
