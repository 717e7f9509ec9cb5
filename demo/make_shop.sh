#!/usr/bin/env bash
# Writes the demo shop's category pages (catalogue/shop/NAME/N.html) in GBK, the encoding of the
# marketplace's shop pages, from the UTF-8 text below. The pages are committed; run this again
# after changing it. The service serves /shop/NAME?...pageNo=N from NAME/N.html, and the demo
# rules (catalogue/rules.txt) describe the markup used here:
#   category-101.htm  three pages (market markup; one id repeats; a recommendation outside the list)
#   category-201.htm  two pages in mall markup (its address carries ".tmall.")
#   category-301.htm  no list of its own: a hidden input names category-301-list.htm, whose two
#                     pages are bare list fragments, as an asynchronous list address answers
#   category-401.htm  an empty category
#   category-501.htm  two pages whose list and paging its scripts write after the load
#   category-601.htm  one page for logged-in visitors: without the cookie of the demo login
#                     (www/login.html) it leads there, and the login leads back
#   category-701.htm  one page behind a security check (www/sec/check.html), which leads back
# To add a category, write a block like those at the end (a page kind per function).
set -euo pipefail
shop="$(cd "$(dirname "$0")" && pwd)/catalogue/shop"

# id|title|price of every item the pages list; their records are in catalogue/items/.
items='608112340101|纯棉短袖T恤男夏季宽松圆领半袖打底衫|59.00
608112340102|法式复古碎花连衣裙女收腰显瘦长裙|158.00
608112340103|90白鸭绒轻薄羽绒服男短款立领|599.00
608112340104|小白鞋女透气百搭板鞋真皮|329.00
608112340105|明前特级西湖龙井茶叶250g罐装|268.00
608112340106|每日坚果混合果仁750g/30袋|39.90
608112340107|真无线蓝牙耳机主动降噪入耳式|199.00
608112340108|20000毫安充电宝22.5W超级快充|129.00
608112340109|316不锈钢保温杯女士便携水杯|69.00
608112340110|全棉四件套纯棉100支长绒棉|299.00
608112340111|烟酰胺保湿面霜50g 补水修护|128.00
608112340112|拼装积木城市消防局 儿童益智玩具|89.00
608112340113|TPE瑜伽垫加厚加宽防滑健身垫|79.00
608112340114|麦饭石不粘锅炒锅家用32cm|159.00
608112340115|全价无谷猫粮成猫幼猫通用|49.00
608112340116|婴儿手口湿巾80抽*10包|45.90
608112340117|足银999手镯女 古法开口实心银镯子|398.00
608112340118|磁吸手机壳适用iPhone15 透明防摔|29.90
608112340119|钢笔学生用练字EF尖 礼盒装|36.00
608112340120|多肉植物组合盆栽 带盆办公室桌面绿植|25.80
608112340121|户外折叠椅便携露营椅 月亮椅|119.00
608112340122|机械键盘87键热插拔 三模无线|269.00
608112340123|懒人沙发豆袋单人卧室小户型|189.00
608112340124|复古胶片相机 傻瓜相机 学生入门|238.00
608112340125|手冲咖啡壶套装 滤杯分享壶|99.00
608112340126|防晒渔夫帽女夏季 遮阳帽大檐|35.00'

field() { # id column
    grep "^$1|" <<<"$items" | cut -d'|' -f"$2"
}

# write NAME N: standard input (UTF-8) becomes NAME/N.html in GBK.
write() {
    mkdir -p "$shop/$1"
    iconv -f utf-8 -t gbk >"$shop/$1/$2.html"
}

head_part() { # title
    cat <<HTML
<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gbk">
<title>$1 - 澜星演示小店</title>
<link rel="stylesheet" href="{{base}}/style.css">
</head>
<body>
<div class="shop-header"><h1>澜星演示小店</h1><a href="{{base}}/index.html">店铺首页</a> | <a href="{{base}}/shop/category-101.htm?spm=demo">所有宝贝</a></div>
HTML
}

market_items() { # ids...
    local id
    for id in "$@"; do
        cat <<HTML
<div class="item" data-id="$id">
  <a class="item-name" href="//item.taobao.com/item.htm?id=$id" target="_blank">$(field "$id" 2)</a>
  <div class="cprice-area"><span class="symbol">&yen;</span><span class="c-price">$(field "$id" 3)</span></div>
</div>
HTML
    done
}

mall_items() { # ids...
    local id
    for id in "$@"; do
        cat <<HTML
<dl class="item" data-id="$id">
  <dt class="photo"><a href="//detail.tmall.com/item.htm?id=$id" target="_blank">图片</a></dt>
  <dd class="detail"><a class="item-name" href="//detail.tmall.com/item.htm?id=$id" target="_blank">$(field "$id" 2)</a>
  <span class="c-price">$(field "$id" 3)</span></dd>
</dl>
HTML
    done
}

# market_page NAME N COUNT TITLE ids...: a shop page with its list, page info and paging links.
market_page() {
    local name=$1 n=$2 count=$3 title=$4
    shift 4
    {
        head_part "$title"
        echo '<div id="J_ShopSearchResult" class="shop-search-result">'
        echo '<div class="J_TItems">'
        market_items "$@"
        echo '</div>'
        echo "<div class=\"pagination\"><span class=\"page-info\">$n/$count</span>"
        [ "$n" -lt "$count" ] &&
            echo "<a class=\"next\" href=\"{{base}}/shop/$name?spm=demo&pageNo=$((n + 1))\">下一页</a>"
        echo '</div>'
        echo '</div>'
        echo '<div class="shop-recommend"><h3>掌柜推荐</h3>'
        echo '<div class="item" data-id="608112349999"><a href="//item.taobao.com/item.htm?id=608112349999">不在本分类中的推荐宝贝</a></div>'
        echo '</div>'
        echo '</body></html>'
    } | write "$name" "$n"
}

# mall_page NAME N COUNT TITLE ids...
mall_page() {
    local name=$1 n=$2 count=$3 title=$4
    shift 4
    {
        head_part "$title"
        echo '<div id="J_ItemList" class="mall-item-list">'
        mall_items "$@"
        echo "<div class=\"ui-page\"><b class=\"ui-page-s-len\">$n/$count</b></div>"
        echo '</div>'
        echo '</body></html>'
    } | write "$name" "$n"
}

# async_page NAME TITLE PATH: a page whose list its scripts load from PATH.
async_page() {
    {
        head_part "$2"
        echo '<div id="J_ShopSearchResult" class="shop-search-result"><div class="loading">正在加载宝贝...</div></div>'
        echo "<div id=\"J_ShopAsynHolder\"><input id=\"J_ShopAsynSearchURL\" type=\"hidden\" value=\"$3\"></div>"
        echo '</body></html>'
    } | write "$1" 1
}

# list_fragment NAME N COUNT ids...: what an asynchronous list address answers: the bare list.
list_fragment() {
    local name=$1 n=$2 count=$3
    shift 3
    {
        echo '<div class="J_TItems">'
        market_items "$@"
        echo "<div class=\"pagination\"><span class=\"page-info\">$n/$count</span></div>"
        echo '</div>'
    } | write "$name" "$n"
}

# The script that writes a page's list after the load: script_list N COUNT ids... (in the market
# markup the rules describe).
script_list() {
    local n=$1 count=$2 id
    shift 2
    echo '<script>'
    echo '(function () {'
    echo "  var page = $n, count = $count, items = ["
    for id in "$@"; do
        echo "    ['$id', '$(field "$id" 2)', '$(field "$id" 3)'],"
    done
    echo '  ];'
    cat <<'SCRIPT'
  function render() {
    var html = '<div class="J_TItems">';
    items.forEach(function (item) {
      html += '<div class="item" data-id="' + item[0] + '">' +
        '<a class="item-name" href="//item.taobao.com/item.htm?id=' + item[0] + '" target="_blank">' +
        item[1] + '</a><div class="cprice-area"><span class="symbol">&yen;</span>' +
        '<span class="c-price">' + item[2] + '</span></div></div>';
    });
    html += '</div><div class="pagination"><span class="page-info">' + page + '/' + count + '</span>';
    if (page < count)
      html += '<a class="next" href="' + location.pathname + '?spm=demo&pageNo=' + (page + 1) + '">下一页</a>';
    document.getElementById('J_ShopSearchResult').innerHTML = html + '</div>';
  }
  window.addEventListener('load', function () { setTimeout(render, 300); });
})();
</script>
SCRIPT
}

# script_page NAME N COUNT TITLE ids...: a page that holds no list until its scripts write it.
script_page() {
    local name=$1 n=$2 count=$3 title=$4
    shift 4
    {
        head_part "$title"
        echo '<div id="J_ShopSearchResult" class="shop-search-result"><div class="loading">正在加载宝贝...</div></div>'
        echo '<div id="J_ShopAsynHolder"></div>'
        script_list "$n" "$count" "$@"
        echo '</body></html>'
    } | write "$name" "$n"
}

# guarded_page NAME TITLE COOKIE PAGE ids...: a one-page category that first sends a browser
# without the cookie COOKIE=1 to PAGE (the login or the security check), which leads back.
guarded_page() {
    local name=$1 title=$2 cookie=$3 page=$4
    shift 4
    {
        head_part "$title"
        echo '<script>'
        echo "if (!/(^|; )$cookie=1(;|\$)/.test(document.cookie))"
        echo "  location.replace('$page?back=' + encodeURIComponent(location.pathname + location.search));"
        echo '</script>'
        echo '<div id="J_ShopSearchResult" class="shop-search-result">'
        echo '<div class="J_TItems">'
        market_items "$@"
        echo '</div>'
        echo '<div class="pagination"><span class="page-info">1/1</span></div>'
        echo '</div>'
        echo '</body></html>'
    } | write "$name" 1
}

# empty_page NAME TITLE
empty_page() {
    {
        head_part "$2"
        echo '<div id="J_ShopSearchResult" class="shop-search-result"><div class="J_TItems">'
        echo '<p class="no-result">很抱歉，没有找到相应的宝贝。</p>'
        echo '</div></div>'
        echo '</body></html>'
    } | write "$1" 1
}

rm -rf "$shop"
market_page category-101.htm 1 3 服饰鞋包 608112340101 608112340102 608112340103 608112340104 608112340105 608112340106
market_page category-101.htm 2 3 服饰鞋包 608112340107 608112340108 608112340103 608112340109 608112340110 608112340111 608112340112
market_page category-101.htm 3 3 服饰鞋包 608112340113 608112340114 608112340115 608112340116
mall_page category-201.htm 1 2 天猫精选 608112340117 608112340118 608112340119 608112340120
mall_page category-201.htm 2 2 天猫精选 608112340121 608112340122
async_page category-301.htm 家居生活 /shop/category-301-list.htm?mid=301
list_fragment category-301-list.htm 1 2 608112340123 608112340124
list_fragment category-301-list.htm 2 2 608112340125 608112340126
empty_page category-401.htm 清仓特价
script_page category-501.htm 1 2 每周上新 608112340101 608112340105 608112340109 608112340113
script_page category-501.htm 2 2 每周上新 608112340117 608112340121 608112340125
guarded_page category-601.htm 会员专享 demo_login /login.html 608112340102 608112340106 608112340110
guarded_page category-701.htm 限时秒杀 demo_verified /sec/check.html 608112340104 608112340108
