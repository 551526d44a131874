// A bare `#[error]`: the error points at the attribute's path.
use quarvel::Error;

#[derive(Error, Debug)]
#[error]
pub struct Bare;
