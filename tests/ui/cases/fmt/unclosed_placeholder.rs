use quarvel::Error;

#[derive(Error, Debug)]
#[error("cannot read {path")]
pub struct ReadError {
    path: String,
}

fn main() {}
