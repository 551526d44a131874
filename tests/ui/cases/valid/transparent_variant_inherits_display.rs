// A transparent variant also receives the enum's message, which is rejected at that message.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("read failed")]
pub enum ReadError {
    #[error(transparent)]
    Io(std::io::Error),
}
