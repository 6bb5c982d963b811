//@ features: rt
//@ edition: 2021 2024
//@ mode: run
// Cleaned patterns as real `match` arms against references: with `ref` and `mut` gone, default
// binding modes bind every name by reference, and nothing is moved out of the scrutinee.

macro_rules! clean {
    ($($pattern:tt)*) => { vantor::select_priv_clean_pattern!($($pattern)*) };
}

struct Conn {
    name: String,
    peers: Vec<String>,
    port: u16,
}

enum Msg {
    Data(String, Vec<u8>),
    Ping,
}

fn by_ref_and_mut_bindings() {
    let value = Some(String::from("kept"));
    let len = match &value {
        clean!(Some(ref s)) => s.len(),
        _ => 0,
    };
    assert_eq!(len, 4);
    // Binding `mut s` against a reference would move the `String` out: cleaned, it borrows.
    let len = match &value {
        clean!(Some(mut s)) => {
            let s: &String = s;
            s.len()
        }
        clean!(None) => 0,
    };
    assert_eq!(len, 4);
    assert_eq!(value.as_deref(), Some("kept"));
}

fn nested_kinds() {
    let conn = Conn { name: String::from("a"), peers: vec![String::from("b"), String::from("c")], port: 80 };
    let summary = match &conn {
        clean!(Conn { ref name, peers: ref mut list, port: mut p @ 1..=1024 }) => {
            format!("{name} {} {p}", list.len())
        }
        _ => String::new(),
    };
    assert_eq!(summary, "a 2 80");

    let msgs = [Msg::Ping, Msg::Data(String::from("d"), vec![1, 2, 3])];
    let mut seen = Vec::new();
    for msg in &msgs {
        match msg {
            clean!(Msg::Data(ref mut tag, ref bytes)) => seen.push(format!("{tag}{}", bytes.len())),
            clean!(Msg::Ping) => seen.push(String::from("ping")),
        }
    }
    assert_eq!(seen, ["ping", "d3"]);

    let pair = ([1, 2, 3], Some(Box::new(5)));
    match &pair {
        clean!(([ref first, ref mut rest @ ..], Some(mut boxed))) => {
            assert_eq!((*first, rest.len(), **boxed), (1, 2, 5));
        }
        _ => panic!("slice and tuple did not match"),
    }

    let nested = Ok::<_, ()>((String::from("x"), 2));
    match &nested {
        clean!(Ok((mut a, ref b))) => assert_eq!((a.as_str(), *b), ("x", 2)),
        clean!(Err(_)) => panic!("wrong arm"),
    }

    let alternatives: Option<Result<String, String>> = Some(Err(String::from("e")));
    match &alternatives {
        clean!(Some(Ok(ref s) | Err(mut s))) => assert_eq!(s, "e"),
        clean!(None) => panic!("wrong arm"),
    }
}

// A pattern that a `macro_rules!` matcher captured as `$p:pat` comes as one fragment: cleaned
// where it holds a `ref` or `mut`, handed back as that same fragment where it holds none.
macro_rules! clean_fragment {
    ($p:pat) => {
        vantor::select_priv_clean_pattern!($p)
    };
}

fn pattern_fragments() {
    let value = Some(String::from("kept"));
    let len = match &value {
        clean_fragment!(Some(mut s)) => {
            let s: &String = s;
            s.len()
        }
        clean_fragment!(None) => 0,
    };
    assert_eq!(len, 4);
    match &value {
        clean_fragment!(Some(s)) if s.is_empty() => panic!("wrong arm"),
        clean_fragment!(_) => {}
    }
}

fn main() {
    by_ref_and_mut_bindings();
    nested_kinds();
    pattern_fragments();
}
