#[source] enum E {}
