// A transparent variant whose field is marked `#[source]`.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum ReadError {
    #[error(transparent)]
    Io {
        #[source]
        inner: std::io::Error,
    },
}
