#!/usr/bin/env python3
"""The Group Policy templates: both files well-formed, every string and
presentation the ADMX names defined in the ADML, every list's element shown,
and every registry key and value the ADMX writes one that the programs read,
as the policy-names tool prints their table. The policy key must not lie
under Software\\Policies\\Microsoft, which Intune's ADMX import refuses.

usage: policy_templates_test.py ADMX ADML POLICY_NAMES_TOOL
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}


def main():
    admx_path, adml_path, tool = sys.argv[1:4]
    failures = []
    admx = ET.parse(admx_path).getroot()  # raises on a file that is not well-formed
    adml = ET.parse(adml_path).getroot()
    strings = {s.get("id") for s in adml.iterfind(".//p:stringTable/p:string", NS)}
    presentations = {p.get("id"): p for p in adml.iterfind(".//p:presentationTable/p:presentation", NS)}
    table = set()
    for line in subprocess.run([tool], check=True, capture_output=True, text=True).stdout.splitlines():
        key, value = line.split("\t")
        table.add((key.lower(), value.lower()))
    if not table:
        failures.append(f"{tool} printed no names")

    def written(key, value, what):
        if key.lower().startswith("software\\policies\\microsoft"):
            failures.append(f"{what}: {key} lies under Software\\Policies\\Microsoft")
        if (key.lower(), value.lower()) not in table:
            failures.append(f"{what}: writes {key} {value or '(a list)'}, which the programs do not read")

    for element in admx.iter():
        for attribute in ("displayName", "explainText"):
            ref = re.fullmatch(r"\$\(string\.(\w+)\)", element.get(attribute) or "")
            if element.get(attribute) and not ref:
                failures.append(f"{element.get('name')}: {attribute} is no string reference")
            elif ref and ref.group(1) not in strings:
                failures.append(f"{element.get('name')}: string {ref.group(1)} is not in the ADML")
    policies = list(admx.iterfind(".//p:policies/p:policy", NS))
    if not policies:
        failures.append("the ADMX has no policies")
    for policy in policies:
        name = policy.get("name")
        if policy.get("class") != "Machine":
            failures.append(f"{name}: the choices are the computer's, so its class must be Machine")
        lists = policy.findall(".//p:elements/p:list", NS)
        if policy.get("valueName"):
            written(policy.get("key"), policy.get("valueName"), name)
        for lst in lists:
            written(lst.get("key") or policy.get("key"), "", name)
        ref = re.fullmatch(r"\$\(presentation\.(\w+)\)", policy.get("presentation") or "")
        if lists and not ref:
            failures.append(f"{name}: a list without a presentation cannot be edited")
        if ref:
            presentation = presentations.get(ref.group(1))
            if presentation is None:
                failures.append(f"{name}: presentation {ref.group(1)} is not in the ADML")
            else:
                shown = {child.get("refId") for child in presentation}
                for lst in lists:
                    if lst.get("id") not in shown:
                        failures.append(f"{name}: list {lst.get('id')} is not shown by its presentation")
        if not policy.get("valueName") and not lists:
            failures.append(f"{name}: writes nothing")
    for failure in failures:
        print(f"policy templates: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"policy templates: {len(policies)} policies, each writing only names the programs read")
    return 0


if __name__ == "__main__":
    sys.exit(main())
