#!/usr/bin/env python3
"""Writes the demo catalogue's item pages from its item records (catalogue/items/ID.json), so
that the page source can be tried with no vendor service: the reference service answers
/item.htm?id=ID with pages/ID.html. The pages are our own, in the three forms the marketplace's
item pages take, one form per item in turn:

  mobile  a phone page that loads its data and its description by script calls to the service
          itself at addresses that name the calls as the marketplace's do
          (www/h5/mtop.taobao.detail.getdetail/6.0/ID.js and
          www/h5/mtop.taobao.detail.getdesc/6.0/ID.js, JSONP answers in the shape of
          mtop.taobao.detail.getdetail 6.0, its static layer in mockData and its live layer in
          apiStack, and of mtop.taobao.detail.getdesc)
  tmall   Tmall's PC page in GBK: TShop.Setup({itemDO, valItemInfo, api.descUrl}), the sale
          property lists and thumbnails in the HTML, the description script www/desc/ID.js
  taobao  Taobao's PC page in GBK: g_config (idata.item), Hub.config.set('sku', {valItemInfo})
          with the seller's value names in propertyMemoMap, the lists in the HTML

Like a real page, each carries a promotion price beside the listed one and placeholder stock in
its static layer. The files are committed; run this again after changing a record:

  python3 demo/make_item_pages.py [--out CATALOGUE_DIR]
"""
import argparse
import decimal
import glob
import html
import json
import os
import re

FORMS = ("mobile", "tmall", "taobao")
# The static layer's stock: placeholders, as the marketplace's pages have them.
PLACEHOLDER_STOCK = ("100", "300", "1200")
PROMOTION = decimal.Decimal("0.80")


def promotion(price):
    cents = decimal.Decimal("0.01")
    return str((decimal.Decimal(price) * PROMOTION).quantize(cents))


def gbk_script(text):
    """Text for a GBK script: characters GBK cannot carry as \\u escapes."""
    out = []
    for c in text:
        try:
            c.encode("gbk")
            out.append(c)
        except UnicodeEncodeError:
            out.append(json.dumps(c)[1:-1])
    return "".join(out)


def gbk_html(text):
    return html.escape(text, quote=True).encode("gbk", "xmlcharrefreplace").decode("gbk")


def names_of(record):
    """pid:vid -> (property name, value name) from props_name, and the aliases."""
    names = {}
    for entry in filter(None, record.get("props_name", "").split(";")):
        pid, vid, pname, vname = entry.split(":", 3)
        names[pid + ":" + vid] = (pname, vname)
    aliases = {}
    for entry in filter(None, record.get("property_alias", "").split(";")):
        pid, vid, alias = entry.split(":", 2)
        aliases[pid + ":" + vid] = alias
    return names, aliases


def sale_properties(record):
    """[(pid, name, [(vid, value name, alias, image)])] of the pairs its SKUs use, in order."""
    names, aliases = names_of(record)
    images = {i["properties"]: i["url"] for i in record.get("prop_imgs", {}).get("prop_img", [])}
    props = {}
    for sku in record.get("skus", {}).get("sku", []):
        for pair in sku["properties"].split(";"):
            pid, vid = pair.split(":")
            values = props.setdefault(pid, [])
            if vid not in [v[0] for v in values]:
                pname, vname = names.get(pair, ("", ""))
                values.append((vid, vname, aliases.get(pair, ""), images.get(pair, "")))
    return [(pid, names.get(pid + ":" + values[0][0], ("", ""))[0], values)
            for pid, values in props.items()]


def other_attributes(record, sale):
    sale_pids = {pid for pid, _, _ in sale}
    names, _ = names_of(record)
    return [{pname: vname} for pair, (pname, vname) in names.items()
            if pair.split(":")[0] not in sale_pids]


def place(record):
    location = record.get("location", {})
    state, city = location.get("state", ""), location.get("city", "")
    return state if state == city else state + city


def skus_of(record):
    return record.get("skus", {}).get("sku", [])


def images_of(record):
    return [i["url"] for i in record.get("item_imgs", {}).get("item_img", [])]


def mobile_files(record):
    item_id = str(record["num_iid"])
    sale = sale_properties(record)
    sku2info_static = {"0": {"quantity": PLACEHOLDER_STOCK[2],
                             "price": {"priceText": record["price"]}}}
    sku2info_live = {"0": {"quantity": record["num"],
                           "price": {"priceText": promotion(record["price"])}}}
    for n, sku in enumerate(skus_of(record)):
        sku_id = str(sku["sku_id"])
        sku2info_static[sku_id] = {"quantity": PLACEHOLDER_STOCK[n % 2],
                                   "price": {"priceText": sku["price"]}}
        sku2info_live[sku_id] = {"quantity": sku["quantity"],
                                 "price": {"priceText": promotion(sku["price"])}}
    static = {"price": {"price": {"priceText": record["price"]}},
              "skuCore": {"sku2info": sku2info_static}}
    live = {"price": {"price": {"priceText": promotion(record["price"])}},
            "delivery": {"from": place(record)},
            "skuCore": {"sku2info": sku2info_live}}
    data = {
        "item": {"itemId": item_id, "title": record["title"],
                 "subtitle": record.get("sell_point", ""),
                 "categoryId": str(record["cid"]), "images": images_of(record)},
        "seller": {"shopName": "澜星演示店"},
        "skuBase": {
            "props": [{"pid": pid, "name": name, "values": [
                {"vid": vid, "name": alias or vname, "image": image}
                for vid, vname, alias, image in values]} for pid, name, values in sale],
            "skus": [{"skuId": str(s["sku_id"]), "propPath": s["properties"]}
                     for s in skus_of(record)]},
        "props": {"groupProps": [{"基本信息": other_attributes(record, sale)}]},
        "mockData": json.dumps(static, ensure_ascii=False),
        "apiStack": [{"name": "esi", "value": json.dumps(live, ensure_ascii=False)}],
    }
    detail = {"api": "mtop.taobao.detail.getdetail", "v": "6.0",
              "ret": ["SUCCESS::调用成功"], "data": data}
    pages = re.findall(r"<(?:txt|img)>.*?</(?:txt|img)>", record.get("wireless_desc", ""))
    desc = {"api": "mtop.taobao.detail.getdesc", "v": "6.0", "ret": ["SUCCESS::调用成功"],
            "data": {"pcDescContent": record.get("desc", ""), "wdescContent": {"pages": pages}}}
    page = MOBILE_PAGE.format(title=html.escape(record["title"]), id=item_id)
    return {
        "pages/%s.html" % item_id: page.encode("utf-8"),
        "www/h5/mtop.taobao.detail.getdetail/6.0/%s.js" % item_id:
            ("mtopjsonp1(" + json.dumps(detail, ensure_ascii=False) + ")\n").encode("utf-8"),
        "www/h5/mtop.taobao.detail.getdesc/6.0/%s.js" % item_id:
            ("mtopjsonp2(" + json.dumps(desc, ensure_ascii=False) + ")\n").encode("utf-8"),
    }


MOBILE_PAGE = """<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<link rel="stylesheet" href="{{{{base}}}}/style.css">
</head>
<body>
<h1 id="title">{title}</h1>
<p class="price">¥<span id="price"></span> <del id="listed"></del></p>
<div id="pictures"></div>
<div id="desc"></div>
<script>
  // The page's data and description come from two calls, as the marketplace's phone page
  // makes them (JSONP).
  function mtopjsonp1(answer) {{
    var data = answer.data;
    var live = JSON.parse(data.apiStack[0].value), listed = JSON.parse(data.mockData);
    document.getElementById('price').textContent = live.price.price.priceText;
    document.getElementById('listed').textContent = listed.price.price.priceText;
    data.item.images.forEach(function (address) {{
      var img = document.createElement('img');
      img.src = address;
      img.width = 120;
      document.getElementById('pictures').appendChild(img);
    }});
  }}
  function mtopjsonp2(answer) {{
    document.getElementById('desc').innerHTML = answer.data.pcDescContent;
  }}
  function call(api, callback) {{
    var script = document.createElement('script');
    script.src = '{{{{base}}}}/h5/' + api + '/6.0/{id}.js?callback=' + callback + '&t=' +
      Date.now();
    document.head.appendChild(script);
  }}
  call('mtop.taobao.detail.getdetail', 'mtopjsonp1');
  call('mtop.taobao.detail.getdesc', 'mtopjsonp2');
</script>
</body>
</html>
"""


def sale_lists(sale, use_alias):
    out = []
    for pid, name, values in sale:
        out.append('<dl class="tb-prop"><dt class="tb-metatit">%s</dt><dd>' % gbk_html(name))
        out.append('<ul data-property="%s" class="J_TSaleProp">' % gbk_html(name))
        for vid, vname, alias, image in values:
            shown = gbk_html(alias if use_alias and alias else vname)
            style = ' style="background:url(%s) center no-repeat;"' % image if image else ""
            out.append('<li data-value="%s:%s" title="%s"><a href="#"%s><span>%s</span></a></li>'
                       % (pid, vid, shown, style, shown))
        out.append("</ul></dd></dl>")
    return "\n".join(out)


def thumbnails(record):
    return "\n".join('<li><a href="#"><img src="%s" width="60"></a></li>' % url
                     for url in images_of(record))


def sku_map(record):
    return {";" + s["properties"] + ";": {"price": s["price"], "stock": str(s["quantity"]),
                                          "skuId": str(s["sku_id"])} for s in skus_of(record)}


def desc_script(record):
    text = record.get("desc", "")
    text = text.replace("\\", "\\\\").replace("'", "\\'").replace("\n", "\\n").replace("\r", "")
    return ("var desc='" + gbk_script(text) + "';\n").encode("gbk")


def script_json(value):
    return gbk_script(json.dumps(value, ensure_ascii=False, indent=2))


def tmall_files(record):
    item_id = str(record["num_iid"])
    sale = sale_properties(record)
    setup = {
        "api": {"descUrl": "{{base}}/desc/%s.js" % item_id},
        "itemDO": {"itemId": item_id, "title": record["title"],
                   "categoryId": str(record["cid"]), "reservePrice": record["price"],
                   "quantity": record["num"], "prov": record.get("location", {}).get("state", "")},
        "valItemInfo": {
            "skuList": [{"pvs": s["properties"], "skuId": str(s["sku_id"])} for s in skus_of(record)],
            "skuMap": sku_map(record)},
    }
    page = PC_PAGE.format(
        title=gbk_html(record["title"]), thumbnails=thumbnails(record),
        lists=sale_lists(sale, True), promotion=promotion(record["price"]),
        script="TShop.Setup(" + script_json(setup) + ");")
    return {"pages/%s.html" % item_id: page.encode("gbk"),
            "www/desc/%s.js" % item_id: desc_script(record)}


def taobao_files(record):
    item_id = str(record["num_iid"])
    sale = sale_properties(record)
    memo = {pid + ":" + vid: alias for pid, _, values in sale
            for vid, _, alias, _ in values if alias}
    item = {"id": item_id, "title": record["title"], "cid": record["cid"],
            "price": record["price"], "quantity": record["num"],
            "auctionImages": images_of(record)}
    config = ("var g_config = {\n  itemId: '%s',\n  startTime: +new Date(),\n"
              "  idata: {item: %s},\n  descUrl: '{{base}}/desc/%s.js'\n};\n"
              % (item_id, script_json(item), item_id))
    hub = ("Hub.config.set('sku', %s);"
           % script_json({"valItemInfo": {"skuMap": sku_map(record), "propertyMemoMap": memo}}))
    page = PC_PAGE.format(
        title=gbk_html(record["title"]), thumbnails=thumbnails(record),
        lists=sale_lists(sale, False), promotion=promotion(record["price"]),
        script=config + hub)
    return {"pages/%s.html" % item_id: page.encode("gbk"),
            "www/desc/%s.js" % item_id: desc_script(record)}


PC_PAGE = """<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk">
<title>{title}</title>
<link rel="stylesheet" href="{{{{base}}}}/style.css">
</head>
<body>
<h1>{title}</h1>
<ul id="J_UlThumb" class="tb-thumb">
{thumbnails}
</ul>
<p class="tm-price">促销价 ￥<em>{promotion}</em></p>
{lists}
<script>
{script}
</script>
</body>
</html>
"""

MAKERS = {"mobile": mobile_files, "tmall": tmall_files, "taobao": taobao_files}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(here, "catalogue"))
    out = parser.parse_args().out
    records = []
    for path in sorted(glob.glob(os.path.join(here, "catalogue", "items", "*.json"))):
        with open(path, encoding="utf-8") as f:
            item = json.load(f).get("item_get_response", {}).get("item")
        if item:
            records.append(item)
    for n, record in enumerate(records):
        for name, data in MAKERS[FORMS[n % len(FORMS)]](record).items():
            path = os.path.join(out, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)


main()
