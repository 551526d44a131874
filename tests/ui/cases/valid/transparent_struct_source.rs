// A transparent struct whose field is marked `#[source]`.
use quarvel::Error;

#[derive(Error, Debug)]
#[error(transparent)]
pub struct ReadError {
    #[source]
    pub inner: std::io::Error,
}
