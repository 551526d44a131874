use quarvel::Error;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("cannot read {path}")]
    Read { path: String, #[source] cause: std::io::Error },
    #[error(transparent)]
    Parse(#[from] std::num::ParseIntError),
}

mod inner {
    #[derive(quarvel::Error, Debug)]
    #[error("bad {0}")]
    pub struct Bad<T>(T);
}
