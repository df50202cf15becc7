# Writes pois-3000-three-countries-wide.csv: 3000 deterministic rows in three countries, one of them
# spread over a wide area so that the POIs fall into well over 64 clusters.
s = 20261215
def rnd():
    global s
    s = (s * 6364136223846793005 + 1442695040888963407) % (1 << 64)
    return s >> 33
rows = ["CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;NationalImportance;SourceID;ExtentionContentType;ExtentionContent"]
countries = [("DEU", 5.0, 47.0, 10.0, 8.0), ("FRA", -20.0, 35.0, 60.0, 35.0), ("AUT", 9.5, 46.4, 7.5, 2.6)]
for i in range(3000):
    c, lon0, lat0, w, h = countries[rnd() % 3]
    lon = lon0 + w * (rnd() % 1000000) / 1e6
    lat = lat0 + h * (rnd() % 1000000) / 1e6
    tel = "+49 30 %07d" % (rnd() % 10000000) if i % 3 == 0 else ""
    ext_t, ext_c = "", ""
    if i % 17 == 0:
        ext_t, ext_c = "T", "open %d to %d" % (rnd() % 12, 12 + rnd() % 12)
    elif i % 29 == 0:
        ext_t, ext_c = "B", "%02X%02X%02X" % (rnd() % 256, rnd() % 256, rnd() % 256)
    hn = str(rnd() % 400) if i % 5 else "%da" % (rnd() % 90)
    rows.append("%s;%d;Poi %d %s;%05d;City %d;Street %d;%s;%.6f;%.6f;%s;%d;%s;%s;%s" % (
        c, rnd() % 60, i, "x" * (rnd() % 12), rnd() % 99999, rnd() % 300, rnd() % 2000, hn, lon, lat, tel,
        1 if i % 23 == 0 else 0, str(i * 7) if i % 4 else "", ext_t, ext_c))
open(__file__.replace("make-", "").replace(".py", ".csv"), "w").write("\n".join(rows) + "\n")
