// Nothing may follow `transparent`: the error points at the first leftover token.
use quarvel::Error;

#[derive(Error, Debug)]
#[error(transparent, "message")]
pub struct Trailing(std::io::Error);
