#!/usr/bin/env python3
"""Writes a benchmark crate: N `async fn` tests with small or large bodies, or small bodies
documented as tests usually are (eight doc-comment lines and two inert attributes after the
test attribute), for one variant.

Variants: identity, least, ours, peer put their attribute on each function; hand writes the
default `vantor::test` expansion out by hand, with no macro at all.
"""
import argparse

ATTRIBUTE = {
    "identity": "#[bench_identity::test]",
    "least": "#[bench_least_work::test]",
    "ours": "#[vantor_macros::test]",
    "peer": "#[async_attributes::test]",
}


def small_body(i):
    return (
        f"    let x = compute({i}).await;\n"
        f"    let y = x + 1;\n"
        f"    assert_eq!(y, x + 1);\n"
    )


# About ten top-level statements per block; most tokens sit inside nested groups.
LARGE_BLOCK = """\
    let v{k} = vec![1u32, 2, 3, {k}];
    let s{k}: u32 = v{k}.iter().map(|x| x * 2).filter(|x| *x > {k}).sum();
    let label{k} = match s{k} % 3 {{
        0 => "zero",
        1 => {{
            let t = s{k} + 1;
            if t > 10 {{ "big" }} else {{ "small" }}
        }}
        _ => "other",
    }};
    if label{k}.len() > 3 {{
        for i in 0..{k} {{
            total += i as u64;
        }}
    }} else {{
        total = total.wrapping_mul(3);
    }}
    let f{k} = |a: u64, b: u64| -> u64 {{
        let c = a ^ b;
        c.rotate_left({k})
    }};
    total = f{k}(total, s{k} as u64);
    assert!(total != u64::MAX, "overflow at {{}}", {k});
    let r{k} = async {{ total + {i} }}.await;
    let msg{k} = format!("{{}}-{{}}", label{k}, r{k});
    total += msg{k}.len() as u64;
"""


def large_body(i):
    blocks = "".join(LARGE_BLOCK.format(k=k, i=i) for k in range(15))
    return f"    let mut total: u64 = {i};\n{blocks}    assert_eq!(total % 2, total % 2);\n"


# What a documented test carries after its test attribute; every variant passes it on unchanged
# in front of the standard test attribute. The macros hand the doc comments on as the
# `#[doc = "..."]` attributes they stand for, so the hand-written crate spells them that way.
def documentation(i, as_attributes=False):
    text = [f" Line {k} of what test {i} checks, and why it matters." for k in range(8)]
    form = '#[doc = "{}"]\n' if as_attributes else "///{}\n"
    return "".join(form.format(t) for t in text) + "#[allow(unused_variables)]\n#[inline(never)]\n"


def hand_written(name, body, outer=""):
    return (
        f"{outer}#[::core::prelude::v1::test]\n"
        f"fn {name}() {{\n"
        f"    let body = async {{\n{body}    }};\n"
        "    vantor::pin!(body);\n"
        "    let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = ()>> = body;\n"
        "    #[allow(clippy::expect_used, clippy::diverging_sub_expression)]\n"
        "    {\n"
        "        return vantor::runtime::Builder::new_current_thread().enable_all().build()"
        '.expect("Failed building the Runtime").block_on(body);\n'
        "    }\n"
        "}\n\n"
    )


SIZES = ["small", "large", "documented"]


def crate(variant, n, size):
    body_of = large_body if size == "large" else small_body
    parts = ["async fn compute(x: u32) -> u32 {\n    x\n}\n\n"]
    for i in range(n):
        name = f"t{i}"
        body = body_of(i)
        outer = documentation(i, variant == "hand") if size == "documented" else ""
        if variant == "hand":
            parts.append(hand_written(name, body, outer))
        else:
            parts.append(f"{ATTRIBUTE[variant]}\n{outer}async fn {name}() {{\n{body}}}\n\n")
    return "".join(parts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--variant", required=True, choices=["identity", "hand", "least", "ours", "peer"])
    ap.add_argument("--n", type=int, required=True)
    ap.add_argument("--size", required=True, choices=SIZES)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    with open(a.out, "w") as f:
        f.write(crate(a.variant, a.n, a.size))


if __name__ == "__main__":
    main()
