//@ features: rt
//@ edition: 2024
//@ mode: run
// The `select!` programs under edition 2024.

include!("programs/select_programs.rs.in");
