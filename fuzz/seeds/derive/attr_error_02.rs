#[error = "x"] struct E;
