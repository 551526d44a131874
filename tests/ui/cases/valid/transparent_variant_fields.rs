// A transparent variant with two fields; the whole variant is underlined.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum ReadError {
    #[error("no such file")]
    Missing,
    #[error(transparent)]
    Io(std::io::Error, String),
}
