// `#[source]` and `#[backtrace]` take no arguments: the error points at the
// opening delimiter of the list, or at the `=`.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("list")]
pub struct SourceList {
    #[source(io)]
    pub cause: std::io::Error,
}

#[derive(Error, Debug)]
#[error("braces")]
pub struct SourceBraces {
    #[source{io}]
    pub cause: std::io::Error,
}

#[derive(Error, Debug)]
#[error("name value")]
pub struct BacktraceNameValue {
    #[backtrace = "yes"]
    pub trace: std::backtrace::Backtrace,
}
