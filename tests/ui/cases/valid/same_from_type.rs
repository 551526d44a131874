// Two variants converting from the same type; the later `#[from]` field is underlined.
use quarvel::Error;
use std::io;

#[derive(Error, Debug)]
pub enum ReadError {
    #[error("open failed")]
    Open(#[from] io::Error),
    #[error("read failed")]
    Read {
        #[from]
        source: io::Error,
    },
}
