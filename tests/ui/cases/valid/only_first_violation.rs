// An enum with several problems: only the first variant's field rule is
// reported, not the later variants' duplicate `From` types.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum ReadError {
    #[error("open failed")]
    Open {
        #[from]
        io: std::io::Error,
        #[source]
        cause: std::fmt::Error,
    },
    #[error("read failed")]
    Read(#[from] String),
    #[error("parse failed")]
    Parse(#[from] String),
}
