// A second message whose arguments are malformed reports its own error, not
// the duplicate.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("first")]
#[error("second {}", .0u8)]
pub struct TwoMessages(pub u8);
