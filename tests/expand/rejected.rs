#[derive(quarvel::Error, Debug)]
#[error("fine")]
pub struct Fine;

#[derive(quarvel::Error, Debug)]
#[from]
#[error("misplaced")]
pub struct Misplaced;
