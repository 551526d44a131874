// A transparent struct forwards `source` to its only field, so that field must
// be an error; the complaint points at `transparent`.
use quarvel::Error;

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Wrapper(pub String);
