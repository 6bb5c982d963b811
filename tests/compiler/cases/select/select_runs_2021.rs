//@ features: rt
//@ edition: 2021
//@ mode: run
// The `select!` programs under edition 2021.

include!("programs/select_programs.rs.in");
