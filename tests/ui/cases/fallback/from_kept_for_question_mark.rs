// One variant lacks its message: only that is reported. The `From` impls of
// the other variants stay, so every `?` that converts into the enum still
// compiles and adds no error of its own.
use quarvel::Error;

#[derive(Error, Debug)]
pub enum StoreError {
    #[error("i/o failed")]
    Io(#[from] std::io::Error),
    #[error("bad number")]
    Parse(#[from] std::num::ParseIntError),
    Missing,
}

pub fn read(path: &str) -> Result<String, StoreError> {
    Ok(std::fs::read_to_string(path)?)
}

pub fn number(text: &str) -> Result<u32, StoreError> {
    Ok(text.trim().parse::<u32>()?)
}

pub fn both(path: &str) -> Result<u32, StoreError> {
    let text = read(path)?;
    number(&text)
}
