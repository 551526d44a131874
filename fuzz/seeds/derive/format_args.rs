#[error("{code} {msg}: {}", .detail, msg = self.describe(), code = .0 + 1,)]
struct E(u32, String, #[source] Inner);
