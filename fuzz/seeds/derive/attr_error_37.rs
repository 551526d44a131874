#[backtrace] struct E;
