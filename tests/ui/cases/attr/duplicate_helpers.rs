// The same helper twice on one field: the error spans the second attribute.
use quarvel::Error;

#[derive(Error, Debug)]
#[error("source")]
pub struct TwoSources {
    #[source]
    #[source]
    pub cause: std::io::Error,
}

#[derive(Error, Debug)]
#[error("backtrace")]
pub struct TwoBacktraces {
    #[backtrace] #[backtrace]
    pub trace: std::backtrace::Backtrace,
}

#[derive(Error, Debug)]
#[error("from")]
pub struct TwoFroms {
    #[from]
    #[from]
    pub cause: std::io::Error,
}
