mod errors;
mod plain;

pub use errors::{LoadError, Timeout};

#[derive(quarvel::Error, Debug)]
#[error("config {name:?} is invalid")]
pub struct ConfigError {
    name: String,
    source: LoadError,
}
