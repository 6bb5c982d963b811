// vantor-expand: --features rt-multi-thread
// Uses are found at any depth (in `mod` and `impl` blocks, and inside a body the expansion has
// put back); other attributes, `::vantor::` paths and look-alikes are handled as the compiler
// would see them.
mod tests {
    use super::*;

    #[::vantor::test]
    async fn in_module() {
        #[vantor::main_rt(flavor = "current_thread")]
        async fn nested() {}
    }
}

impl Server {
    #[doc = "Runs the server."]
    #[vantor::test_rt]
    pub async fn serve() {}
}

#[vantor::mainly]
#[not_vantor::main]
fn untouched() {}
