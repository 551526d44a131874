// `#[error(transparent)]` twice: the error spans the second attribute.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum Wrapper {
    #[error(transparent)]
    #[error(transparent)]
    Io(std::io::Error),
}
