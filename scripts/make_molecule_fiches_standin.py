#!/usr/bin/env python3
"""Writes data/anticancer_molecule_fiches.json: a clearly marked stand-in of the oral anticancer molecule sheets
shipped beside the program. Its molecules and texts are fictional; the real file replaces it at packaging."""

import json
import pathlib

FICHES = {
    "stand_in": "Fichier de remplacement : molécules et textes fictifs, à remplacer par le catalogue réel.",
    "fiches": [
        {
            "dci": "fictilozole",
            "brand": "Standa",
            "aliases": ["fictilozol"],
            "billing": "AC1",
            "schema_prise": "En continu, à heure fixe, pendant ou en dehors des repas.",
            "effets_indesirables": [
                {"ei": "Bouffées de chaleur", "conduite": "vêtements légers"},
                {"ei": "Douleurs articulaires (fréquentes)", "conduite": "activité physique douce"},
            ],
            "interactions": ["millepertuis"],
            "grossesse_contraception": "Contre-indiqué pendant la grossesse.",
            "conduite_vehicules": "Prudence en cas de fatigue.",
        },
        {
            "dci": "exemplinib",
            "brand": "Exempla",
            "billing": "AC2",
            "schema_prise": "Avaler entier avec un verre d'eau, à jeun. 21 jours sur 28.",
            "effets_indesirables": [
                {"ei": "Diarrhée — dès les premiers jours", "conduite": "hydratation, antidiarrhéique"},
                {"ei": "Hypertension artérielle", "conduite": "surveiller la tension"},
                {"ei": "Syndrome main-pied", "conduite": "crème émolliente"},
            ],
            "interactions": ["pamplemousse", "millepertuis"],
        },
        {
            "dci": "modelcitabine",
            "schema_prise": "Prendre matin et soir dans les 30 minutes après le repas. Cycles de 21 jours.",
        },
    ],
}

def main() -> None:
    target = pathlib.Path(__file__).resolve().parent.parent / "data" / "anticancer_molecule_fiches.json"
    target.write_text(json.dumps(FICHES, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
    print(target)

if __name__ == "__main__":
    main()
