//@ features: rt
//@ edition: 2021 2024
//@ mode: check
//@ panic: up to 64 branches supported
//@ panic: unexpected macro input
//@ panic: unexpected macro input
// The output enumeration refuses more than 64 branches and input that is not a group.

mod sixty_five {
    vantor::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}

mod not_a_group {
    vantor::select_priv_declare_output_enum!(_ _ _);
}

mod empty {
    vantor::select_priv_declare_output_enum!();
}
