#[error("{r#fn} {0:?}")]
struct r#Struct { r#fn: u8, r#match: Option<r#Type> }
