// Two messages on one item: the error spans the second attribute.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("first")]
#[error("second {0}", 1)]
pub struct TwoMessages;
