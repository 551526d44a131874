#[error("{{x}} closing } only {r#type} {_0} {var} {type} {007} {99999999999}")]
struct E { r#type: u8, var: u8 }
